// Members of the field classes that hold secrets (passwords, one-time and
// authentication codes, keys, tokens, handshake data). Diagnostic dumps show
// a fixed mask in place of their values.
#ifndef QDXC_DICTIONARY_SECRETMEMBER_H
#define QDXC_DICTIONARY_SECRETMEMBER_H

class CFieldDescribe;

// The text that a dump shows in place of a secret value.
extern const char QDXC_SECRET_MASK[];

// True when a member of this name holds a secret.
bool IsSecretMemberName(const char* memberName);

// Overwrites the secret members of a decoded record: a character array takes
// the mask text (cut to fit, NUL-padded), any other member zeros.
void MaskSecretMembers(char* record, const CFieldDescribe* describe);

#endif
