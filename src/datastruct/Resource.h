// One pending change that knows how to make itself final or undo itself.
#ifndef QDXC_DATASTRUCT_RESOURCE_H
#define QDXC_DATASTRUCT_RESOURCE_H

class CResource {
 public:
  // subject names what the change is about; two changes of the same
  // non-null subject may be merged.
  explicit CResource(void* subject = nullptr) : m_subject(subject) {}
  virtual ~CResource() = default;
  CResource(const CResource&) = delete;
  CResource& operator=(const CResource&) = delete;

  virtual void commit() = 0;
  virtual void rollback() = 0;
  // Gives the resource up once it has been committed or rolled back; by
  // default deletes it.
  virtual void free() { delete this; }
  // Called on an older change with a newer one of the same subject: 1 when
  // the newer change is now contained in this one.
  virtual int merge(CResource* newer) = 0;
  // Commit bucket: 0 first, 2 last (values outside are clamped).
  virtual int getPriority() { return 1; }
  // Control entries (save points) are given up, never committed.
  virtual bool isControl() { return false; }

  void* getSubject() const { return m_subject; }

 private:
  void* m_subject;
};

#endif
