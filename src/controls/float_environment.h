// The floating-point environment the level arithmetic runs in. A host may leave
// its thread with any x87 precision or rounding (Direct3D 9 sets 24-bit
// precision), and MXCSR with directed rounding, flush-to-zero or
// denormals-are-zero; the C runtime's log and pow on 32-bit Windows run on the
// x87 unit whatever the compiler was told. So the arithmetic runs in the
// defaults (x87: 64-bit precision, rounding to nearest; MXCSR: rounding to
// nearest, no flush-to-zero or denormals-are-zero; every exception masked), and
// the host's environment comes back whole afterwards, its status flags
// included, so that nothing the library raised reaches the host.
#pragma once

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#define VELMORA_X86_FLOAT_ENVIRONMENT 1
#else
#include <cfenv>
#endif

class DefaultFloatEnvironment {
 public:
  DefaultFloatEnvironment() {
#ifdef VELMORA_X86_FLOAT_ENVIRONMENT
    // fnstenv saves control, status and tag words and masks every exception.
    asm volatile("fnstenv %0\n\tfldcw %1" : "=m"(x87_) : "m"(kX87Default) : "memory");
    asm volatile("stmxcsr %0\n\tldmxcsr %1" : "=m"(mxcsr_) : "m"(kMxcsrDefault) : "memory");
#else
    std::fegetenv(&saved_);
    std::fesetenv(FE_DFL_ENV);
#endif
  }
  ~DefaultFloatEnvironment() {
#ifdef VELMORA_X86_FLOAT_ENVIRONMENT
    asm volatile("ldmxcsr %0\n\tfldenv %1" : : "m"(mxcsr_), "m"(x87_) : "memory");
#else
    std::fesetenv(&saved_);
#endif
  }
  DefaultFloatEnvironment(const DefaultFloatEnvironment&) = delete;
  DefaultFloatEnvironment& operator=(const DefaultFloatEnvironment&) = delete;

 private:
#ifdef VELMORA_X86_FLOAT_ENVIRONMENT
  static constexpr unsigned short kX87Default = 0x037F;
  static constexpr unsigned int kMxcsrDefault = 0x1F80;
  unsigned char x87_[28];  // the 32-bit protected-mode layout fnstenv writes
  unsigned int mxcsr_;
#else
  std::fenv_t saved_;
#endif
};

// Keeps the compiler from moving arithmetic on `value` across the environment
// changes, which it does not see as dependencies.
template <class Value>
inline void PinInMemory(Value& value) {
#ifdef VELMORA_X86_FLOAT_ENVIRONMENT
  asm volatile("" : "+m"(value) : : "memory");
#else
  (void)value;
#endif
}

// `compute(inputs...)` in the default environment. The host's environment is
// back before the result is returned: on 32-bit x86 a float result travels on
// the x87 stack, which restoring the x87 environment would mark empty.
template <class Compute, class... Inputs>
auto InDefaultFloatEnvironment(Compute compute, Inputs... inputs) {
  decltype(compute(inputs...)) result;
  {
    DefaultFloatEnvironment environment;
    (PinInMemory(inputs), ...);
    result = compute(inputs...);
    PinInMemory(result);
  }
  return result;
}
