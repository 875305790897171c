/*
 * Overwrites the PIN block's bytes with gostWipe when the parameters are destroyed.
 */
#include "AccessParameters.h"

#include "GostWipe.h"

AccessParameters::~AccessParameters()
{
    Vorlen::Core::AuthenticationServer::gostWipe(pin.data(), pin.size());
}
