// Where a subscribed topic resumes after a login.
#ifndef VORELQDXC_RESUMETYPE_H
#define VORELQDXC_RESUMETYPE_H

namespace kvq_vemi {

enum VOREL_TE_RESUME_TYPE {
  // From the topic's first notice (the login asks from sequence number 0).
  VOREL_TERT_RESTART = 0,
  // From the notices not yet received (the count kept in the counter file).
  VOREL_TERT_RESUME = 1,
  // Only notices published from the login on.
  VOREL_TERT_QUICK = 2
};

}  // namespace kvq_vemi

#endif
