// The package of the name-server exchange: raw bytes without a header; all
// bytes at hand form one package.
#ifndef QDXC_NAMESERVER_NSPACKAGE_H
#define QDXC_NAMESERVER_NSPACKAGE_H

#include "datastruct/Package.h"

class CNsPackage : public CPackage {
 public:
  int GetActiveID() override { return 0; }
  int ValidPackage() override { return Length(); }
  int MakePackage() override { return 0; }
};

#endif
