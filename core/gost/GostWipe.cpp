#include "GostWipe.h"

namespace Vorlen::Core::AuthenticationServer {

void gostWipe(void *data, std::size_t length)
{
    // Writes through a volatile pointer are observable behaviour: they are never elided.
    volatile unsigned char *p = static_cast<volatile unsigned char *>(data);
    while (length--)
        *p++ = 0;
}

} // namespace Vorlen::Core::AuthenticationServer
