/* A preload for the soak: kills the process with SIGKILL in the middle of a save, after the
 * new contents are written to the hidden temporary file and before it replaces the save.
 *   SOAK_KILL_AT_SAVE=N   the Nth replacement of "1.bin" or "2.bin" never happens
 * Without the variable it changes nothing. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int isSave(const char* path) {
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    return strcmp(name, "1.bin") == 0 || strcmp(name, "2.bin") == 0;
}

int rename(const char* from, const char* to) {
    static int (*real)(const char*, const char*) = 0;
    static long saves = 0;
    if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    const char* at = getenv("SOAK_KILL_AT_SAVE");
    if (at && to && isSave(to) && ++saves == atol(at)) {
        static const char line[] = "soak: killed inside a save\n";
        if (write(2, line, sizeof line - 1) < 0) {
        }
        kill(getpid(), SIGKILL);
    }
    return real(from, to);
}
