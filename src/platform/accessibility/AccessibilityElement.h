#pragma once

#include <QPointF>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace gm {

// Attribute names, as the readers ask for them.
inline const QString kAXValueAttribute = QStringLiteral("AXValue");
inline const QString kAXTitleAttribute = QStringLiteral("AXTitle");
inline const QString kAXDescriptionAttribute = QStringLiteral("AXDescription");
inline const QString kAXSelectedTextAttribute = QStringLiteral("AXSelectedText");

enum class AXError {
  Failure,               // the call failed (bus error, dead application, timeout)
  NoValue,               // the element has no value for the attribute
  AttributeUnsupported,  // the element does not offer the attribute or query
  APIDisabled,           // the accessibility bus is unreachable or switched off
};

// A value or the reason there is none. Failures of the layer travel as results;
// nothing is thrown through program code.
template <typename T>
class AXResult {
 public:
  static AXResult success(T value) { return AXResult(std::move(value)); }
  static AXResult failure(AXError error, QString message = {}) { return AXResult(error, std::move(message)); }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  const T& value() const { return *value_; }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return &*value_; }
  AXError error() const { return error_; }
  const QString& message() const { return message_; }

 private:
  explicit AXResult(T value) : value_(std::move(value)) {}
  AXResult(AXError error, QString message) : error_(error), message_(std::move(message)) {}

  std::optional<T> value_;
  AXError error_ = AXError::Failure;
  QString message_;
};

// A character range counted in user-perceived characters (grapheme clusters).
// A negative location means the element knows of no character at the point.
struct AXRange {
  int location = 0;
  int length = 0;
  bool operator==(const AXRange&) const = default;
};

// One element of another application's user interface.
class AccessibilityElement {
 public:
  virtual ~AccessibilityElement() = default;

  // "AXValue", "AXTitle", "AXDescription" or "AXSelectedText". A missing value
  // is a NoValue failure; an attribute the element cannot have is AttributeUnsupported.
  virtual AXResult<QString> stringAttribute(const QString& name) const = 0;

  // "AXRangeForPosition": the character at a point given in top-left screen
  // coordinates (Qt's logical units: x right, y down from the primary screen's top).
  virtual AXResult<AXRange> rangeForPosition(const QPointF& topLeftPoint) const = 0;

  // The same answer as stringAttribute, read without blocking the event loop while
  // the application answers, so that other reads can run meanwhile. The element
  // must outlive the task.
  virtual QCoro::Task<AXResult<QString>> readStringAttribute(QString name) const { co_return stringAttribute(name); }
};

using AccessibilityElementPtr = std::shared_ptr<AccessibilityElement>;

namespace accessibility {

// The deepest element of another application at a point in top-left screen
// coordinates (the same space as rangeForPosition).
AXResult<AccessibilityElementPtr> elementAtPosition(const QPointF& topLeftPoint);

// The element that has the keyboard focus, system-wide, in another application.
AXResult<AccessibilityElementPtr> focusedElement();

}  // namespace accessibility
}  // namespace gm
