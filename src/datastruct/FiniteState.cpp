/*
 * Holds a current state index and two caller-owned tables: a mask per state and a name per state.
 * shiftState checks the target against the mask of the current state, calls the shiftAction hook
 * and then moves. The remaining methods serve the CBaseObject type and logging interface.
 */
#include "datastruct/FiniteState.h"

#include <cstdint>
#include <cstring>

#include "utility/Logger.h"
#include "utility/Stop.h"

namespace {

const int kMaxStates = 32;

}  // namespace

CFiniteState::CFiniteState(int count, int* masks, char** names, int initial)
    : m_count(count), m_masks(masks), m_names(names), m_state(initial) {
  // Each mask is a 32-bit int, which caps the count at 32. A count of 0 or below always fails the
  // check on initial.
  if (count > kMaxStates || initial < 0 || initial >= count) {
    QDXC_DESIGN_ERROR("invalid finite state machine");
  }
}

CFiniteState::~CFiniteState() { checkType("CFiniteState", __FILE__, __LINE__); }

bool CFiniteState::isA(const char* typeName) const {
  return strcmp(typeName, "CFiniteState") == 0 || CBaseObject::isA(typeName);
}

const char* CFiniteState::getType() const { return "CFiniteState"; }

void CFiniteState::output(CLogger* logger, int indent) {
  checkType("CFiniteState", __FILE__, __LINE__);
  logger->output(indent, 0, "CFiniteState");
  for (int i = 0; i < m_count; i++) {
    logger->output(indent + 1, 0, "%s", m_names[i]);
    if (i == m_state) {
      logger->output("*");
    }
  }
}

void CFiniteState::shiftAction(int, int) {}

bool CFiniteState::shiftState(int target) {
  if (target < 0 || target >= m_count || target == m_state) {
    return false;
  }
  // The cast makes shifting by 31 well-defined. For example, masks[0] = 6 (binary 110) allows the
  // moves 0 to 1 and 0 to 2.
  if ((static_cast<uint32_t>(m_masks[m_state]) >> target & 1u) == 0) {
    return false;
  }
  // The hook runs first, so an override still sees the old state through getState.
  shiftAction(m_state, target);
  m_state = target;
  return true;
}
