// One counter file per market-data topic under the flow path, found by the
// 32-bit topic id; the file of a topic is named by the id as eight
// lower-case hexadecimal digits.
#ifndef QDXC_USERAPI_VORELMARKETDATAFLOWMANAGER_H
#define QDXC_USERAPI_VORELMARKETDATAFLOWMANAGER_H

#include <string>

#include "datastruct/HashMap.h"

class CFlow;

class CVorelMarketDataFlowManager {
 public:
  explicit CVorelMarketDataFlowManager(const char* flowPath);
  // Deletes every topic's counter flow (each closes its file).
  ~CVorelMarketDataFlowManager();
  CVorelMarketDataFlowManager(const CVorelMarketDataFlowManager&) = delete;
  CVorelMarketDataFlowManager& operator=(const CVorelMarketDataFlowManager&) = delete;

  // False when the topic is registered already (its file is left alone);
  // otherwise opens the topic's counter file, reading what it holds.
  bool RegisterTopic(unsigned int topicId);
  // The topic's counter flow, or null.
  CFlow* GetFlow(unsigned int topicId);

 private:
  CHashMap<unsigned int, CFlow*, HashInt> m_topics;
  std::string m_flowPath;
};

#endif
