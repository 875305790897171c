// Shared by the crash probe program and its test: the device's state file and the file of
// what the user holds (the last code and PIN given to them), both replaced atomically.
#pragma once

#include "DeviceModel.h"
#include "SecretBytes.h"

#include <optional>
#include <string>

namespace OperationTest {

struct UserNotes {
    Vorlen::Core::AuthenticationServer::PinBlock code;
    Vorlen::Core::AuthenticationServer::PinBlock pin;
};

// Writes to a temporary file, syncs it and renames it over path; false on any failure.
bool replaceFile(const std::string &path, const std::vector<std::uint8_t> &bytes);
std::optional<std::vector<std::uint8_t>> readFile(const std::string &path);

bool saveNotes(const std::string &path, const UserNotes &notes);
UserNotes loadNotes(const std::string &path);

bool saveModel(const std::string &path, const Vorlen::Emulator::DeviceModel &model);
bool loadModel(const std::string &path, Vorlen::Emulator::DeviceModel &model);

} // namespace OperationTest
