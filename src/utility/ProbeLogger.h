// A sink for named probe values (a name and a value text, tagged with the
// program's name and id), fed by the monitor indexes and the event monitor.
#ifndef QDXC_UTILITY_PROBELOGGER_H
#define QDXC_UTILITY_PROBELOGGER_H

class CProbeLogger {
 public:
  // The program name is copied.
  CProbeLogger(const char* programName, int programId);
  virtual ~CProbeLogger();
  CProbeLogger(const CProbeLogger&) = delete;
  CProbeLogger& operator=(const CProbeLogger&) = delete;

  // Takes one probe; a null name asks the sink for its special action.
  virtual void SendProbeMessageImpl(const char* program, int programId, const char* name,
                                    const char* value) = 0;

  void SendProbeMessage(const char* name, const char* value);
  // "%d"
  void SendProbeMessage(const char* name, int value);
  // "%lf"
  void SendProbeMessage(const char* name, double value);
  // ratio x 100 as "%.2lf%%" (0.25 gives 25.00%).
  void SendPercentageProbeMessage(const char* name, double ratio);

  const char* GetProgramName() const { return m_programName; }
  int GetProgramId() const { return m_programId; }

 private:
  char* m_programName;
  int m_programId;
};

#endif
