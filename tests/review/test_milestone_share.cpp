/*
 * Checks that a milestone gives the expected share text and card, and that the celebration view
 * hands out the same text and image without being shown.
 */
#include <QLocale>
#include <gtest/gtest.h>

#include "review/MilestoneCelebrationView.h"
#include "review/ShareTexts.h"

using namespace gm;

TEST(MilestoneShare, TextsAndCard) {
  // Holds a copy of the current default locale, which is put back at the end of the test.
  const QLocale saved;
  // The thousands separator in 1,000 and 5,000 depends on the default locale, so it is fixed here.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  // Address and host come from the same function as in the product, so the expected texts follow a
  // change there.
  const QString site = shareWebsiteURL().toString();
  const QString footer = "Learn with me as you use your computer · " + shareWebsiteURL().host();
  using D = DetectedDirection;
  // milestone, first two lines of the text, headline of the card
  const std::tuple<LookupMilestone, QString, QString> cases[] = {
      {{1000, "hello", "bonjour", "fr", D::EnglishToTarget},
       "I just reached 1,000 lookups with Glossmere!\nDid you know “hello” in French is “bonjour”?", "1,000"},
      {{25, "cat", "кошка", "ru", D::EnglishToTarget},
       "I just reached 25 lookups with Glossmere!\nDid you know “cat” in Russian is “кошка”?", "25"},
      {{100, "Hund", "dog", "de", D::TargetToEnglish},
       "I just reached 100 lookups with Glossmere!\nDid you know “Hund” in English is “dog”?", "100"},
      {{5000, "hello", "hallo", "nl", D::EnglishToTarget},
       "I just reached 5,000 lookups with Glossmere!\nDid you know “hello” in NL is “hallo”?", "5,000"},
  };
  // Lookups into English name English as the language, whatever the other one is. Dutch shows the
  // fallback, with its code in capitals in place of a name.
  for (const auto& [m, lines, headline] : cases) {
    EXPECT_EQ(milestoneShareText(m), lines + "\nLearn with me as you use your computer with Glossmere.\n" + site);
    const ShareCardTexts card = milestoneShareCard(m);
    EXPECT_EQ(card, (ShareCardTexts{"LOOKUP MILESTONE · GLOSSMERE", headline,
                                    "LOOKUPS\n" + m.source + " → " + m.translation, footer}));
    const MilestoneCelebrationView view(m);
    const GlossmereSharePayload payload = view.sharePayload();
    EXPECT_EQ(payload.text, milestoneShareText(m));
    EXPECT_EQ(payload.image, makeShareCardImage(card));
  }
  QLocale::setDefault(saved);
}
