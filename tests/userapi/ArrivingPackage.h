// Packages as the message layer hands them on: header fields in host order
// and a window over the body, which the tests write field by field.
#ifndef QDXC_TESTS_USERAPI_ARRIVINGPACKAGE_H
#define QDXC_TESTS_USERAPI_ARRIVINGPACKAGE_H

#include <string>

#include "datastruct/FieldDescribe.h"
#include "messageprotocol/QDXCPackage.h"
#include "support/PackageBytes.h"

namespace arriving_package {

// One field: 4-byte header (id, body length; big-endian) and the body.
inline std::string Field(unsigned short id, const std::string& body) {
  std::string bytes;
  bytes += static_cast<char>(id >> 8);
  bytes += static_cast<char>(id & 0xff);
  bytes += static_cast<char>(body.size() >> 8);
  bytes += static_cast<char>(body.size() & 0xff);
  return bytes + body;
}

// The stream of a record, encoded by its field class's description.
template <class TField>
std::string Stream(const TField& record) {
  std::string stream(TField::m_Describe.GetStreamSize(), '\0');
  TField::m_Describe.StructToStream(&record, &stream[0]);
  return stream;
}

// One whole field of a record under its class's id.
template <class TField>
std::string FieldOf(const TField& record) {
  return Field(TField::m_Describe.GetFieldID(), Stream(record));
}

// Fills package with the body and the header values of an arriving package.
inline void Arrive(CQDXCPackage* package, unsigned int tid, unsigned char chain, int requestId,
                   const std::string& body) {
  FillPackage(*package, body, CQDXCPackage::kHeaderLength);
  package->SetVersion(CQDXCPackage::kVersion);
  package->SetTransactionId(tid);
  package->SetChain(chain);
  package->SetRequestId(static_cast<unsigned int>(requestId));
}

}  // namespace arriving_package

#endif
