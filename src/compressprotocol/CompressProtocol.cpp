/*
 * Applies the zero-run codec per upper layer within a CProtocol stack. Push stamps the shared send
 * package with the upper layer's id and registered method, and substitutes the compressed copy in
 * m_pushWork only when it is shorter. Pop expands method-3 packages into m_popWork, carries the
 * header fields over, and hands either package to the base class.
 */
#include "compressprotocol/CompressProtocol.h"

#include "compressprotocol/CompressUtil.h"

namespace {

// Room for the headers of this layer and the link layer below it.
const int kWorkHeadRoom = 256;

unsigned char* Bytes(CPackage* package) {
  return reinterpret_cast<unsigned char*>(package->Address());
}

}  // namespace

CCompressProtocol::CCompressProtocol(CReactor* reactor)
    : CProtocol(reactor, kHeaderReserve, new CCompressPackage, new CCompressPackage) {
  m_popWork.ConstructAllocate(kWorkSize, kWorkHeadRoom);
  m_pushWork.ConstructAllocate(kWorkSize, kWorkHeadRoom);
}

void CCompressProtocol::SetCompressMethod(unsigned char upperId, unsigned char method) {
  m_methods.push_back(TCRPCompressMethod{method, upperId});
}

unsigned char CCompressProtocol::GetCompressMethod(unsigned char upperId) const {
  for (const TCRPCompressMethod& entry : m_methods) {
    if (entry.upperId == upperId) {
      return entry.method;
    }
  }
  return CCompressPackage::kMethodNone;
}

bool CCompressProtocol::Compress(CPackage* package, unsigned char method) {
  const unsigned long length = package->Length();
  // The codec needs twice the input in the worst case.
  if (method != CCompressPackage::kMethodZero || length * 2 > kWorkSize) {
    return false;
  }
  m_pushWork.AllocateMax();
  unsigned long packed = kWorkSize;
  CompressUtil::Zerocompress(Bytes(package), length, Bytes(&m_pushWork), packed);
  // An output no shorter than the input is discarded, as for data rich in bytes 0xE0..0xEF that
  // each expand to two.
  if (packed >= length) {
    return false;
  }
  m_pushWork.Truncate(static_cast<int>(packed));
  return true;
}

int CCompressProtocol::Push(CPackage* package, CProtocol* upper) {
  CCompressPackage* header = static_cast<CCompressPackage*>(m_sendPackage);
  header->SetUpperID(static_cast<unsigned char>(upper->GetActiveID()));
  header->SetMethod(GetCompressMethod(header->GetUpperID()));
  CPackage* chosen = package;
  if (header->GetMethod() != CCompressPackage::kMethodNone) {
    if (Compress(package, header->GetMethod())) {
      chosen = &m_pushWork;
    } else {
      // The header must say none whenever the original bytes are sent, or the receiver would try
      // to decode plain data.
      header->SetMethod(CCompressPackage::kMethodNone);
    }
  }
  return CProtocol::Push(chosen, upper);
}

int CCompressProtocol::Pop(CPackage* package) {
  CCompressPackage* received = static_cast<CCompressPackage*>(package);
  if (received->GetMethod() != CCompressPackage::kMethodZero) {
    return CProtocol::Pop(package);
  }
  m_popWork.AllocateMax();
  unsigned long length = kWorkSize;
  CompressUtil::Zerodecompress(Bytes(package), package->Length(), Bytes(&m_popWork), length);
  // Zerodecompress stops at the 8192-byte capacity, so a longer expansion arrives cut at that
  // size.
  m_popWork.Truncate(static_cast<int>(length));
  // GetActiveID answers the upper id, so copying it keeps the expanded package routed to the same
  // upper layer.
  m_popWork.SetUpperID(received->GetUpperID());
  m_popWork.SetMethod(received->GetMethod());
  return CProtocol::Pop(&m_popWork);
}
