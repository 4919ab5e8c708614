// What the last SOCKS negotiation of the calling thread left behind: its
// message text and the last system error number it recorded. Kept per
// thread, so that negotiations on several connect threads do not overwrite
// each other's texts.
#ifndef QDXC_SOCKSNETWORK_SOCKSINFO_H
#define QDXC_SOCKSNETWORK_SOCKSINFO_H

// Room for one message, terminator included.
constexpr int kSocksInfoSize = 500;

// The calling thread's last message (empty until one was recorded).
const char* GetProxyInfo();
// The calling thread's last recorded system error number (0 until one was).
int GetProxyErrorCode();

// Replaces the calling thread's message (printf format, cut to fit).
void SetProxyInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Records errno as the calling thread's last system error number.
void RecordProxyErrorCode();

#endif
