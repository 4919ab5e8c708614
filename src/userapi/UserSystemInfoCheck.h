// The check a system-information record passes before it is submitted.
#ifndef QDXC_USERAPI_USERSYSTEMINFOCHECK_H
#define QDXC_USERAPI_USERSYSTEMINFOCHECK_H

#include "dictionary/QdxData.h"

// 0 when the record may be sent, -1 when not: an '@' in BrokerID, UserID,
// ClientPublicIP, ClientLoginTime or ClientAppID (each text searched within
// its member), a ClientSystemInfoLen outside 1..272, or a ClientIPPort
// outside 0..65535. The other members are not checked.
int CheckUserSystemInfo(CQDXUserSystemInfoField* record);

#endif
