/* Preloaded into the 32-bit Wine loader under qemu-user 7.2, which does not
 * honour MAP_FIXED_NOREPLACE: where the range asked for is taken, qemu maps
 * the block elsewhere instead of failing with EEXIST. This gives the kernel's
 * answer back, so that Wine's address-space reservation does not retry tens of
 * thousands of times. Built freestanding: it needs nothing but the loader's
 * own C library, found at run time. */
typedef unsigned int size_t;

#define MAP_FIXED_NOREPLACE 0x100000
#define EEXIST 17
#define RTLD_NEXT ((void*)-1l)

extern void* dlsym(void* handle, const char* symbol);
extern int* __errno_location(void);
extern int unsetenv(const char* name);

/* The processes this one starts are not to load it: 64-bit ones would warn. */
__attribute__((constructor)) static void ForgetThePreload(void) { unsetenv("LD_PRELOAD"); }

static void* RefuseIfMoved(void* wanted, void* got, size_t length, int flags) {
  static int (*unmap)(void*, size_t);
  if (!(flags & MAP_FIXED_NOREPLACE) || got == (void*)-1 || got == wanted) return got;
  if (!unmap) unmap = (int (*)(void*, size_t))dlsym(RTLD_NEXT, "munmap");
  unmap(got, length);
  *__errno_location() = EEXIST;
  return (void*)-1;
}

void* mmap(void* address, size_t length, int protection, int flags, int file, long offset) {
  static void* (*real)(void*, size_t, int, int, int, long);
  if (!real) real = (void* (*)(void*, size_t, int, int, int, long))dlsym(RTLD_NEXT, "mmap");
  return RefuseIfMoved(address, real(address, length, protection, flags, file, offset), length,
                       flags);
}

void* mmap64(void* address, size_t length, int protection, int flags, int file, long long offset) {
  static void* (*real)(void*, size_t, int, int, int, long long);
  if (!real) real = (void* (*)(void*, size_t, int, int, int, long long))dlsym(RTLD_NEXT, "mmap64");
  return RefuseIfMoved(address, real(address, length, protection, flags, file, offset), length,
                       flags);
}
