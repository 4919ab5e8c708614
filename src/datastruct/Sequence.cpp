/*
 * Implements the in-memory sequence: a counter that starts at a given value, advances by one on
 * each request, can be reset through initValue, and reports itself by type name and through the
 * logger.
 */
#include "datastruct/Sequence.h"

#include <cstdint>
#include <cstring>

#include "utility/Logger.h"

bool CSequenceInterface::isA(const char* typeName) const {
  return strcmp(typeName, "CSequenceInterface") == 0 || CBaseObject::isA(typeName);
}

const char* CSequenceInterface::getType() const { return "CSequenceInterface"; }

CMemorySequence::CMemorySequence(int start) : m_current(start), m_start(start) {}

CMemorySequence::~CMemorySequence() { checkType("CMemorySequence", __FILE__, __LINE__); }

bool CMemorySequence::isA(const char* typeName) const {
  return strcmp(typeName, "CMemorySequence") == 0 || CSequenceInterface::isA(typeName);
}

const char* CMemorySequence::getType() const { return "CMemorySequence"; }

void CMemorySequence::output(CLogger* logger, int indent) {
  checkType("CMemorySequence", __FILE__, __LINE__);
  logger->output(indent, 0, "CMemorySequence:start=%d,current=%d", m_start, m_current);
}

int CMemorySequence::getNextValue() {
  // The addition is done unsigned so that 2147483647 steps to -2147483648 instead of overflowing a
  // signed int.
  m_current = static_cast<int>(static_cast<uint32_t>(m_current) + 1u);
  return m_current;
}

int CMemorySequence::getCurrentValue() { return m_current; }

void CMemorySequence::initValue(int value) { m_current = value; }
