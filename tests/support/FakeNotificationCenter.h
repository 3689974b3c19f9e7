#pragma once

#include <QCoroTimer>
#include <QPointer>
#include <chrono>
#include <functional>

#include "platform/notifications/NotificationCenter.h"

namespace gm::test {

// A notification centre held in memory, installed as the current one while it
// lives. Like a real centre it answers on a later turn of the event loop, so
// racing tasks interleave as they do in the product.
class FakeNotificationCenter : public NotificationCenter {
 public:
  FakeNotificationCenter() { NotificationCenter::setCurrent(this); }
  ~FakeNotificationCenter() override { NotificationCenter::setCurrent(nullptr); }

  QList<NotificationRequest> pending;
  QList<Notification> delivered;
  QList<NotificationCategory> categories;
  // Every call, in order.
  QList<QStringList> pendingRemovals;
  QList<QStringList> deliveredRemovals;
  QList<NotificationRequest> added;
  int pendingQueries = 0;
  // The options of every authorisation request.
  QList<AuthorizationOptions> authorizationRequests;

  NotificationSettings settings;
  AuthorizationResult authorization{true, std::nullopt};
  // When set, the error (or none) an add completes with.
  std::function<std::optional<NotificationError>(const NotificationRequest&)> addError;
  // Called as each add is received, before it completes.
  std::function<void(const NotificationRequest&)> onAdd;
  // Called as each pending-request query is received.
  std::function<void()> onPendingQuery;

  // No operation is waiting for its answer.
  bool idle() const { return inFlight_ == 0; }

  QCoro::Task<QList<NotificationRequest>> pendingRequests() override {
    ++pendingQueries;
    if (onPendingQuery) onPendingQuery();
    QPointer<FakeNotificationCenter> self(this);
    co_await answerLater();
    if (!self) co_return {};
    QList<NotificationRequest> answer = pending;  // a copy: QCoro 0.8 moves from any lvalue given to co_return
    co_return answer;
  }
  void removePendingRequests(const QStringList& identifiers) override {
    pendingRemovals.append(identifiers);
    pending.removeIf([&](const NotificationRequest& r) { return identifiers.contains(r.identifier); });
  }
  QCoro::Task<QList<Notification>> deliveredNotifications() override {
    QPointer<FakeNotificationCenter> self(this);
    co_await answerLater();
    if (!self) co_return {};
    QList<Notification> answer = delivered;  // a copy: QCoro 0.8 moves from any lvalue given to co_return
    co_return answer;
  }
  void removeDeliveredNotifications(const QStringList& identifiers) override {
    deliveredRemovals.append(identifiers);
    delivered.removeIf([&](const Notification& n) { return identifiers.contains(n.request.identifier); });
  }
  QCoro::Task<std::optional<NotificationError>> add(NotificationRequest request) override {
    added.append(request);
    if (onAdd) onAdd(request);
    QPointer<FakeNotificationCenter> self(this);
    co_await answerLater();
    if (!self) co_return std::nullopt;
    if (addError) {
      if (auto error = addError(request)) co_return error;
    }
    pending.removeIf([&](const NotificationRequest& r) { return r.identifier == request.identifier; });
    pending.append(request);
    co_return std::nullopt;
  }
  void setCategories(const QList<NotificationCategory>& list) override { categories = list; }
  QCoro::Task<NotificationSettings> notificationSettings() override {
    QPointer<FakeNotificationCenter> self(this);
    co_await answerLater();
    if (!self) co_return {};
    NotificationSettings answer = settings;  // a copy: QCoro 0.8 moves from any lvalue given to co_return
    co_return answer;
  }
  QCoro::Task<AuthorizationResult> requestAuthorization(AuthorizationOptions options) override {
    authorizationRequests.append(options);
    QPointer<FakeNotificationCenter> self(this);
    co_await answerLater();
    if (!self) co_return {};
    AuthorizationResult answer = authorization;  // a copy: QCoro 0.8 moves from any lvalue given to co_return
    co_return answer;
  }

  // Hands a response to the delegate, as a click or an action would.
  void respond(const Notification& notification, const QString& actionIdentifier) {
    if (delegate()) delegate()->didReceiveResponse(NotificationResponse{notification, actionIdentifier}, [] {});
  }

 private:
  // Waits for the next turn of the event loop; callers check that the centre still exists.
  QCoro::Task<> answerLater() {
    QPointer<FakeNotificationCenter> self(this);
    ++inFlight_;
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (self) --inFlight_;
  }

  int inFlight_ = 0;
};

}  // namespace gm::test
