// A finite-state machine over at most 32 states: a table of allowed
// transitions (one bit mask per state) and a hook called on every move.
#ifndef QDXC_DATASTRUCT_FINITESTATE_H
#define QDXC_DATASTRUCT_FINITESTATE_H

#include "utility/BaseObject.h"

class CFiniteState : public CBaseObject {
 public:
  // Bit j of masks[i] allows the move from state i to state j. masks and
  // names are the caller's arrays of count entries, not copied. More than 32
  // states or an initial state outside 0..count-1 is a design-error stop.
  CFiniteState(int count, int* masks, char** names, int initial);
  ~CFiniteState() override;

  bool isA(const char* typeName) const override;
  const char* getType() const override;
  // "CFiniteState", then every state's name one level deeper; the current
  // one is followed by "*".
  void output(CLogger* logger, int indent = 0) override;
  // Called before the move, while the machine is still in state from.
  virtual void shiftAction(int from, int to);

  // Moves to target when it is another state that the current one allows;
  // false and no change otherwise (a move to the same state is refused).
  bool shiftState(int target);
  int getState() const { return m_state; }

 private:
  int m_count;
  int* m_masks;
  char** m_names;
  int m_state;
};

#endif
