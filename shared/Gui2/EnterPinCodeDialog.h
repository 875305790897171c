// The PIN variant of EnterCodeDialog.
#pragma once
#include "EnterCodeDialog.h"
