/*
 * Checks that a RecordingMessageBox installed in place of MessageBox::instance() records each
 * shown box in order, with its caption, text and confirmation flag, and answers confirmations as
 * set.
 */
#include "platform/recordingmessagebox.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordingMessageBox, RecordsBoxesAndAnswersConfirmationsInOrder) {
    RecordingMessageBox *box = RecordingMessageBox::install();
    box->setNextAnswer(true);
    MessageBox::instance().show(nullptr, QStringLiteral("Сообщение"), QStringLiteral("one"));
    // Only this confirmation answers true; the next gets false with no new setNextAnswer.
    EXPECT_TRUE(MessageBox::instance().confirm(nullptr, QStringLiteral("Сообщение"), QStringLiteral("two")));
    EXPECT_FALSE(
        MessageBox::instance().confirm(nullptr, QStringLiteral("Сообщение"), QStringLiteral("three")));

    ASSERT_EQ(box->shown().size(), 3);
    EXPECT_EQ(box->shown()[0].caption, QStringLiteral("Сообщение"));
    EXPECT_FALSE(box->shown()[0].confirmation);
    EXPECT_TRUE(box->shown()[1].confirmation);
    EXPECT_EQ(box->lastText(), QStringLiteral("three"));
}

} // namespace
