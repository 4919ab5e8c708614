// The codec between a field structure in host form and its packed
// big-endian stream, built from the member records of a field description
// as they are appended. Members that lie back to back in structure and
// stream with the same kind of bytes form one block; blocks are kept
// grouped by the operation that moves them, so converting a record runs
// one tight loop per operation: text blocks as copies, numbers through
// byte-swap instructions.
#ifndef QDXC_DATASTRUCT_FIELDCODEC_H
#define QDXC_DATASTRUCT_FIELDCODEC_H

class CFieldCodec {
 public:
  static const int kMaxSteps = 100;

  CFieldCodec();

  // Appends a member in record order; offsets and end must stay below 64 KiB
  // (a design-error stop otherwise). Members of unknown type are skipped:
  // nothing is written for them.
  void AddMember(int type, int structOffset, int streamOffset, int size);

  void Encode(const char* structData, char* stream) const;
  // Decodes every member; the stream holds the whole description.
  void Decode(char* structData, const char* stream) const;

 private:
  struct TStep {
    unsigned short m_nStructOffset;
    unsigned short m_nStreamOffset;
    unsigned short m_nSize;  // bytes of the whole block
    unsigned char m_nOp;
  };

  bool Overlaps(int structOffset, int size) const;
  void Regroup();
  template <bool ToStream>
  void Convert(char* structData, char* stream) const;

  int m_nStepCount;
  // Members that overlap in the structure must be decoded in record order,
  // so the last one wins as it would member by member.
  bool m_bRecordOrder;
  TStep m_Steps[kMaxSteps];    // in record order
  TStep m_Grouped[kMaxSteps];  // the same, grouped by operation
  unsigned char m_GroupEnd[16];
};

#endif
