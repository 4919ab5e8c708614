/*
 * Keeps one counter flow per market-data topic in a map that holds raw pointers. RegisterTopic
 * creates each flow once, GetFlow looks it up, and the destructor frees every flow.
 */
#include "userapi/VorelMarketDataFlowManager.h"

#include "datastruct/Flow.h"
#include "userapi/VorelUserFlow.h"

CVorelMarketDataFlowManager::CVorelMarketDataFlowManager(const char* flowPath)
    : m_flowPath(flowPath != nullptr ? flowPath : "") {}

CVorelMarketDataFlowManager::~CVorelMarketDataFlowManager() {
  for (auto& node : m_topics) {
    delete node.value;
  }
}

bool CVorelMarketDataFlowManager::RegisterTopic(unsigned int topicId) {
  // A duplicate id returns before a flow is built, so the open file is not opened a second time.
  if (m_topics.Find(topicId) != nullptr) {
    return false;
  }
  const std::string name = FlowNameOfId(static_cast<int>(topicId));
  m_topics.Insert(topicId, new CVorelUserFlow(name.c_str(), m_flowPath.c_str(), true));
  return true;
}

CFlow* CVorelMarketDataFlowManager::GetFlow(unsigned int topicId) {
  CFlow** flow = m_topics.Find(topicId);
  return flow != nullptr ? *flow : nullptr;
}
