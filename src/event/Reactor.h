// A dispatcher with a list of handlers whose descriptors are watched for
// input and output. The list belongs to the reactor's thread: register and
// remove there, or while the thread is not running.
#ifndef QDXC_EVENT_REACTOR_H
#define QDXC_EVENT_REACTOR_H

#include <list>

#include "event/EventDispatcher.h"

class CReactor : public CEventDispatcher {
 public:
  explicit CReactor(CClockSource* clock = nullptr);
  ~CReactor() override;

  // Appends the handler; a handler registered twice is served twice.
  virtual void RegisterIO(CEventHandler* handler);
  // Blanks every entry of the handler; the entries are erased at the start
  // of the next pass, so this is safe from inside a handler being served.
  virtual void RemoveIO(CEventHandler* handler);
  virtual void SetSpeciaFlag(bool flag) { m_specialFlag = flag; }
  virtual bool GetSpeciaFlag() { return m_specialFlag; }
  // Called at the start of every pass: true when events are queued or a
  // timer is due. Subclasses may do work of their own here.
  virtual bool HandleOtherTask();

 protected:
  typedef std::list<CEventHandler*> CIOList;

  // Erases the blanked entries when some are waiting.
  void PurgeIOList();

  CIOList m_ioList;
  bool m_purge = false;
  bool m_specialFlag = false;
};

#endif
