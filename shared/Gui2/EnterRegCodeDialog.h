// The registration-code variant of EnterCodeDialog.
#pragma once
#include "EnterCodeDialog.h"
