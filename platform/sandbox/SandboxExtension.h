#pragma once
// The two sandbox-extension functions, with C linkage, in a shared library that every
// executable links. Callers do not call them directly: they look them up by name at run time
// (SymbolLookup), as they would on a platform that may lack them. Linux runs the programs
// unsandboxed, so a token grants nothing; it records which folder was meant, and consuming
// it checks that the folder is still readable. Thread-safe.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Issues a read-extension token for the folder `path`. Returns newly allocated text (the
// caller frees it with free()), or NULL when an argument is NULL or `path` is not a
// readable folder. `flags` is recorded in the token.
__attribute__((visibility("default"))) char* sandbox_extension_issue_file(const char* extClass, const char* path,
                                                                         uint64_t flags);

// Consumes a token from sandbox_extension_issue_file. Returns a handle >= 0, or -1 when the
// token is NULL or malformed, or its folder is no longer a readable directory.
__attribute__((visibility("default"))) int64_t sandbox_extension_consume(const char* token);

#ifdef __cplusplus
}
#endif
