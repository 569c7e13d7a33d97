#include "state/intent.h"

#include <gtest/gtest.h>

#include "commands/dispatcher.h"

namespace ruvo
{
namespace
{

TEST(TakeIntent, AnEditPathThatIsNotUtf8IsRefusedAsInAnyReply)
{
    PendingIntent pending;
    pending.put({"/editor", "/pictures/\xff.png"});
    const Reply reply = Reply::success(take_intent(pending));
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error_text(), "path contains invalid UTF-8 characters");
    // Taken all the same: the page is not offered it again.
    EXPECT_TRUE(take_intent(pending).is_null());
}

} // namespace
} // namespace ruvo
