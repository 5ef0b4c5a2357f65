#pragma once
// The sandbox-extension functions, with C linkage, in a shared library that every
// executable links. Callers do not call them directly: they look them up by name at run time
// (SymbolLookup), as they would on a platform that may lack them. Linux runs the programs
// unsandboxed, so a token grants nothing by itself: it names one folder (its path, device
// and inode when it was issued), and the callers read only the folders of the tokens that
// these functions accept. A token is bound to what issued it: it carries an HMAC-SHA-256
// under a per-user secret key, "orvalis-sandbox/token-key" in the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share), a file of mode 0600 made on the first issue. A
// token text written by anyone without that key, or a token of an earlier format, is
// refused. The same key seals other data that grants access (bookmarks of granted folders):
// a seal can be made only with the key, and a seal is never a token's MAC. Thread-safe.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Issues a read-extension token for the folder `path`. Returns newly allocated text (the
// caller frees it with free()), or NULL when an argument is NULL, `path` is not a readable
// folder, or the key cannot be read or made. `flags` is recorded in the token.
__attribute__((visibility("default"))) char* sandbox_extension_issue_file(const char* extClass, const char* path,
                                                                         uint64_t flags);

// Consumes a token from sandbox_extension_issue_file. Returns a handle >= 0, or -1 when the
// token is NULL or malformed, its MAC does not verify under this user's key, or its path
// no longer holds the same readable folder (same device and inode).
__attribute__((visibility("default"))) int64_t sandbox_extension_consume(const char* token);

// The folder that a token grants: newly allocated text (freed with free()) of the path it
// was issued for, or NULL for a token that sandbox_extension_consume would refuse.
__attribute__((visibility("default"))) char* sandbox_extension_folder(const char* token);

// The size of a seal in bytes.
#define SANDBOX_EXTENSION_SEAL_SIZE 32

// Seals `length` bytes at `data` under this user's key (made when there is none yet):
// writes SANDBOX_EXTENSION_SEAL_SIZE bytes to `seal`. Returns 0, or -1 when an argument is
// NULL or the key cannot be read or made.
__attribute__((visibility("default"))) int sandbox_extension_seal(const void* data, size_t length,
                                                                  unsigned char* seal);

// 1 when `seal` (SANDBOX_EXTENSION_SEAL_SIZE bytes) is the seal of the `length` bytes at
// `data` under this user's key; 0 otherwise, also when an argument is NULL or there is no
// key that only the user can read.
__attribute__((visibility("default"))) int sandbox_extension_check_seal(const void* data, size_t length,
                                                                        const unsigned char* seal);

#ifdef __cplusplus
}
#endif
