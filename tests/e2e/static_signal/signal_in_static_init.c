/* A library to preload into keldo: it raises the signal numbered in
 * SIGNAL_IN_STATIC_INIT at the first exit registration (__cxa_atexit) that
 * the program's own code makes, which is the construction of the program's
 * first static object with a destructor: a moment before main that no
 * outside kill can hit for sure. Registrations of the libraries pass by. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/auxv.h>

typedef int (*atexit_fn)(void (*)(void*), void*, void*);

static int raised;

/* The caller lies in the program itself, not in a library. */
static int from_program(void* caller) {
  Dl_info at, program;
  return dladdr(caller, &at) != 0 && dladdr((void*)getauxval(AT_PHDR), &program) != 0 &&
         at.dli_fbase == program.dli_fbase;
}

int __cxa_atexit(void (*fn)(void*), void* arg, void* dso) {
  static atexit_fn next;
  if (next == NULL) next = (atexit_fn)dlsym(RTLD_NEXT, "__cxa_atexit");
  const char* number = getenv("SIGNAL_IN_STATIC_INIT");
  if (!raised && number != NULL && from_program(__builtin_return_address(0))) {
    raised = 1;
    raise(atoi(number));
  }
  return next(fn, arg, dso);
}
