// Error objects carrying a message, the source file and the line of the
// failed check; thrown as pointers and caught by the thread entry.
#ifndef QDXC_UTILITY_ERROR_H
#define QDXC_UTILITY_ERROR_H

class CErrorBase {
 public:
  CErrorBase(const char* message, const char* file, int line);
  ~CErrorBase();
  CErrorBase(const CErrorBase&) = delete;
  CErrorBase& operator=(const CErrorBase&) = delete;

  const char* GetMsg() const { return m_message; }
  const char* GetFile() const { return m_file; }
  int GetLineNo() const { return m_line; }

 private:
  char* m_message;     // owned copy
  const char* m_file;  // caller's text, not copied
  int m_line;
};

// A broken program invariant.
class CDesignError : public CErrorBase {
 public:
  using CErrorBase::CErrorBase;
};

// A failure of the environment.
class CRuntimeError : public CErrorBase {
 public:
  using CErrorBase::CErrorBase;
};

#endif
