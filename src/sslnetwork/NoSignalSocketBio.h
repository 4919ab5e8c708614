// An OpenSSL BIO over a socket that sends with MSG_NOSIGNAL, so that a TLS
// write to a peer that has gone away gives an error instead of SIGPIPE,
// without touching the process's signal disposition.
#ifndef QDXC_SSLNETWORK_NOSIGNALSOCKETBIO_H
#define QDXC_SSLNETWORK_NOSIGNALSOCKETBIO_H

#include <openssl/bio.h>

// A new BIO on the socket, which it does not own (nor close); null when
// OpenSSL cannot make one.
BIO* NewNoSignalSocketBio(int descriptor);

#endif
