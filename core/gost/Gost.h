// All GOST primitives at once.
#pragma once

#include "GostCipher.h"
#include "GostDigestKernel.h"
#include "GostFileDigest.h"
#include "GostGenerate.h"
#include "GostHash.h"
#include "GostHmac.h"
#include "GostMac.h"
#include "GostMultiDigest.h"
#include "GostSboxes.h"
#include "GostWipe.h"
