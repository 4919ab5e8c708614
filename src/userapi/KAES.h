// The AES block cipher of FIPS-197 for 16-, 24- and 32-byte keys, one block
// at a time, and the answer code of the client authentication: a block
// enciphered and each cipher byte turned into a digit or a Latin letter.
#ifndef QDXC_USERAPI_KAES_H
#define QDXC_USERAPI_KAES_H

class KAES {
 public:
  // Without a key: every block operation refuses until Reset succeeds.
  KAES();
  // As Reset.
  KAES(int keySize, const char* key);
  // The key and its schedule are wiped.
  virtual ~KAES();
  KAES(const KAES&) = delete;
  KAES& operator=(const KAES&) = delete;

  // Sets the key of keySize (16, 24 or 32) bytes and expands it. Any other
  // size is refused: false, and the object is left without a key.
  bool Reset(int keySize, const char* key);
  bool HasKey() const { return Nr != 0; }

  // One 16-byte block from in to out (they may be the same). False, out
  // untouched, without a key.
  bool Cipher(const unsigned char* in, unsigned char* out);
  bool InvCipher(const unsigned char* in, unsigned char* out);
  // The answer code of one block: 16 characters of 0-9, a-z, A-Z and a
  // terminator into out (17 bytes). False, out untouched, without a key.
  bool AESAuth(const unsigned char* in, unsigned char* out);

  // The character of the answer code for one cipher byte.
  static char AuthCharacter(unsigned char value);

 private:
  bool SetNbNkNr(int keySize);
  void KeyExpansion();
  void AddRoundKey(int round);
  void SubBytes();
  void InvSubBytes();
  void ShiftRows();
  void InvShiftRows();
  void MixColumns();
  void InvMixColumns();
  void LoadState(const unsigned char* in);
  void StoreState(unsigned char* out) const;
  void Clear();
  static void SubWord(const unsigned char* word, unsigned char* out);
  static void RotWord(const unsigned char* word, unsigned char* out);

  static unsigned char gfmultby01(unsigned char b);
  static unsigned char gfmultby02(unsigned char b);
  static unsigned char gfmultby03(unsigned char b);
  static unsigned char gfmultby09(unsigned char b);
  static unsigned char gfmultby0b(unsigned char b);
  static unsigned char gfmultby0d(unsigned char b);
  static unsigned char gfmultby0e(unsigned char b);

  int Nb;                     // block columns, always 4
  int Nk;                     // key words: 4, 6 or 8 (0 without a key)
  int Nr;                     // rounds: 10, 12 or 14 (0 without a key)
  unsigned char State[4][4];  // row r, column c
  unsigned char key[32];
  unsigned char w[240];       // round keys, 4 * Nb * (Nr + 1) bytes used
};

#endif
