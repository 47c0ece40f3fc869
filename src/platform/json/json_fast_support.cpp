// Built for any x86-64 processor, unlike the reader itself, so that asking is safe everywhere.
#include "platform/json/json_fast_reader.h"

namespace quarrow::platform {

bool JsonFastReader::supported() {
#if defined(__x86_64__)
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("pclmul") &&
               __builtin_cpu_supports("lzcnt");
    }();
    return has;
#else
    return false;
#endif
}

}  // namespace quarrow::platform
