#include "GlContextLoss.h"

#include <atomic>
#include <dlfcn.h>

// The test program exports these two GLX calls (ENABLE_EXPORTS), so Qt's GLX plugin binds to
// them before the GL library's, and they pass each call on until the contexts are lost. The
// types are GLX's own in their C shapes (Bool, Display*, GLXDrawable, GLXContext).

namespace {

std::atomic<bool> lost{false};

template <typename Function> Function real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

void loseGlContexts() {
    lost = true;
}

void restoreGlContexts() {
    lost = false;
}

extern "C" int glXMakeCurrent(void* display, unsigned long drawable, void* context) {
    using Call = int (*)(void*, unsigned long, void*);
    static const Call next = real<Call>("glXMakeCurrent");
    if (lost && context)
        return 0;
    return next(display, drawable, context);
}

extern "C" int glXMakeContextCurrent(void* display, unsigned long draw, unsigned long read,
                                     void* context) {
    using Call = int (*)(void*, unsigned long, unsigned long, void*);
    static const Call next = real<Call>("glXMakeContextCurrent");
    if (lost && context)
        return 0;
    return next(display, draw, read, context);
}
