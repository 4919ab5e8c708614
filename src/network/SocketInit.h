// Socket library set-up for the process's lifetime; nothing to do on this
// platform, kept so that code written for others builds unchanged.
#ifndef QDXC_NETWORK_SOCKETINIT_H
#define QDXC_NETWORK_SOCKETINIT_H

class CSocketInit {
 public:
  CSocketInit() = default;
  virtual ~CSocketInit() = default;
};

extern CSocketInit _SOCKET_INIT;

#endif
