// The compression layer between the link layer (attached with id 2) and the
// message protocol: every link-layer body starts with the upper id and the
// compression method of the rest. Zero-compressed packages are expanded into
// a preallocated work package of 8192 bytes; packages for an upper layer
// with a registered method are compressed when that makes them shorter.
#ifndef QDXC_COMPRESSPROTOCOL_COMPRESSPROTOCOL_H
#define QDXC_COMPRESSPROTOCOL_COMPRESSPROTOCOL_H

#include <vector>

#include "channelprotocol/Protocol.h"
#include "compressprotocol/CompressPackage.h"

struct TCRPCompressMethod {
  unsigned char method;
  unsigned char upperId;
};

class CCompressProtocol : public CProtocol {
 public:
  static const int kHeaderReserve = 2;
  // The largest decompressed package.
  static const int kWorkSize = 8192;

  explicit CCompressProtocol(CReactor* reactor);

  // Appends an entry, also for an id that has one.
  void SetCompressMethod(unsigned char upperId, unsigned char method);
  // The method of the first entry for the id; 0 when there is none.
  unsigned char GetCompressMethod(unsigned char upperId) const;

  int Push(CPackage* package, CProtocol* upper) override;
  int Pop(CPackage* package) override;

 private:
  // Compresses package into m_pushWork; false when that is not shorter.
  bool Compress(CPackage* package, unsigned char method);

  std::vector<TCRPCompressMethod> m_methods;
  // Receives decompressed packages on the reactor thread.
  CCompressPackage m_popWork;
  // Holds compressed packages on the sending thread.
  CCompressPackage m_pushWork;
};

#endif
