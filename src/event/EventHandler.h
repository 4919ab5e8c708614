// An object that lives on one reactor for its whole life: the reactor's
// thread calls it for timers, events and descriptor readiness; other threads
// reach it only by posting or sending events.
#ifndef QDXC_EVENT_EVENTHANDLER_H
#define QDXC_EVENT_EVENTHANDLER_H

class CReactor;

class CEventHandler {
 public:
  explicit CEventHandler(CReactor* reactor);
  // Kills the handler's timers, leaves the reactor's IO list and marks its
  // queued events removed: nothing reaches it afterwards.
  virtual ~CEventHandler();
  CEventHandler(const CEventHandler&) = delete;
  CEventHandler& operator=(const CEventHandler&) = delete;

  virtual int HandleInput() { return 0; }
  virtual int HandleOutput() { return 0; }
  virtual void OnTimer(int /*timerId*/) {}
  virtual int HandleEvent(int /*eventId*/, unsigned int /*param*/, void* /*pointer*/) { return 0; }
  // The descriptors to watch: > 0 a descriptor, 0 none, < 0 call the handler
  // in that direction in every pass that dispatches input and output. The
  // reactor presets both to 0 and asks afresh in every pass.
  virtual void GetIds(int* /*readId*/, int* /*writeId*/) {}

  // Handled on the reactor's thread; the caller waits for the result. On the
  // reactor's own thread, or while its loop is not running, handled at once.
  int SendEvent(int eventId, unsigned int param, void* pointer);
  // Queued for the reactor's thread; false when the queue is full.
  bool PostEvent(int eventId, unsigned int param, void* pointer);
  // Periodic timer; replaces a timer of the same id. Reactor thread only.
  void SetTimer(int timerId, int intervalMs);
  // Timer id 0 kills all of this handler's timers. Reactor thread only.
  void KillTimer(int timerId);

  CReactor* GetReactor() const { return m_reactor; }

 protected:
  CReactor* const m_reactor;
};

#endif
