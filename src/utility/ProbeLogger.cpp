/*
 * Formats probe values of each type into text and hands them to the subclass's
 * SendProbeMessageImpl, together with the program name and id fixed at construction.
 */
#include "utility/ProbeLogger.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

CProbeLogger::CProbeLogger(const char* programName, int programId)
    : m_programName(strdup(programName != nullptr ? programName : "")), m_programId(programId) {}

CProbeLogger::~CProbeLogger() { free(m_programName); }

void CProbeLogger::SendProbeMessage(const char* name, const char* value) {
  SendProbeMessageImpl(m_programName, m_programId, name, value);
}

void CProbeLogger::SendProbeMessage(const char* name, int value) {
  // The longest 32-bit int, "-2147483648", takes 11 characters plus the terminator.
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  SendProbeMessageImpl(m_programName, m_programId, name, text);
}

void CProbeLogger::SendProbeMessage(const char* name, double value) {
  // The largest double has 309 integer digits.
  char text[400];
  snprintf(text, sizeof text, "%lf", value);
  SendProbeMessageImpl(m_programName, m_programId, name, text);
}

void CProbeLogger::SendPercentageProbeMessage(const char* name, double ratio) {
  char text[400];
  // The ratio is scaled to a percentage with two decimals, so 0.5 becomes "50.00%".
  snprintf(text, sizeof text, "%.2lf%%", ratio * 100);
  SendProbeMessageImpl(m_programName, m_programId, name, text);
}
