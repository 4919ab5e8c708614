// One AES-128 block enciphered by the library's own KAES next to OpenSSL's
// AES-128 (EVP, ECB, one block per call) on the same blocks. The KAES run
// reports vs_openssl: its time per block over OpenSSL's, measured in the
// same run just after it.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>

#include "userapi/KAES.h"

namespace {

using Clock = std::chrono::steady_clock;

const unsigned char kKey[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

class COpenSslBlock {
 public:
  COpenSslBlock() : m_context(EVP_CIPHER_CTX_new()) {
    EVP_EncryptInit_ex2(m_context, EVP_aes_128_ecb(), kKey, nullptr, nullptr);
    EVP_CIPHER_CTX_set_padding(m_context, 0);
  }
  ~COpenSslBlock() { EVP_CIPHER_CTX_free(m_context); }
  void Cipher(unsigned char* block) {
    int length = 0;
    EVP_EncryptUpdate(m_context, block, &length, block, 16);
  }

 private:
  EVP_CIPHER_CTX* m_context;
};

template <typename TCipher>
double NanosecondsPerBlock(TCipher& cipher, long blocks) {
  unsigned char block[16] = {};
  Clock::time_point start = Clock::now();
  for (long i = 0; i < blocks; ++i) {
    cipher.Cipher(block);
    benchmark::DoNotOptimize(block);
  }
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
         static_cast<double>(blocks);
}

struct TKaesBlock {
  KAES aes{16, reinterpret_cast<const char*>(kKey)};
  void Cipher(unsigned char* block) { aes.Cipher(block, block); }
};

void BM_OpenSslAes128Block(benchmark::State& state) {
  COpenSslBlock openssl;
  unsigned char block[16] = {};
  for (auto _ : state) {
    openssl.Cipher(block);
    benchmark::DoNotOptimize(block);
  }
  state.SetBytesProcessed(state.iterations() * 16);
}
BENCHMARK(BM_OpenSslAes128Block);

void BM_KaesCipher128(benchmark::State& state) {
  TKaesBlock kaes;
  unsigned char block[16] = {};
  Clock::time_point start = Clock::now();
  for (auto _ : state) {
    kaes.Cipher(block);
    benchmark::DoNotOptimize(block);
  }
  double kaesNs = std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                  static_cast<double>(state.iterations());
  COpenSslBlock openssl;
  state.counters["vs_openssl"] =
      kaesNs / NanosecondsPerBlock(openssl, static_cast<long>(state.iterations()));
  state.SetBytesProcessed(state.iterations() * 16);
}
BENCHMARK(BM_KaesCipher128);

}  // namespace
