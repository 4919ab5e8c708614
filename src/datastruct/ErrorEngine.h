// A registry of error ids and their message texts that remembers the last
// error reported.
#ifndef QDXC_DATASTRUCT_ERRORENGINE_H
#define QDXC_DATASTRUCT_ERRORENGINE_H

#include <map>

// One entry of an error table; a table ends with an entry of id 0.
struct TErrorType {
  int errorID;
  char* errorMsg;
};

// Error id to message text; the texts are the caller's, never copied.
class CErrorEngine : public std::map<int, char*> {
 public:
  CErrorEngine();
  virtual ~CErrorEngine();
  // Stores the last id and message through each pointer that is not null,
  // then clears them to 0 and the default "correct" text.
  virtual void getLastError(int* errorID = nullptr, char** errorMsg = nullptr);
  virtual void getLastErrorWithoutClear(int* errorID = nullptr, char** errorMsg = nullptr);

  // Returns 1; an id already registered is a design-error stop.
  int registerErrorType(int errorID, char* errorMsg);
  void registerErrorType(TErrorType* table);
  // Null for an id never registered.
  char* getErrorMsg(int errorID);
  // Makes a registered error the last one and returns its message; an
  // unknown id is a design-error stop.
  char* reportError(int errorID);
  // Makes the text the last message; the last id stays.
  void reportError(const char* errorMsg);

 private:
  int m_lastErrorID;
  char* m_lastErrorMsg;
};

#endif
