// Ids of the test program's own dialog resources (TestDialogs.rc), with the
// places of their items in dialog units.
#pragma once

#define TEST_PLAIN_DIALOG 101
#define TEST_EXTENDED_DIALOG 102
#define TEST_MISSING_DIALOG 199

#define TEST_BUTTON 1
#define TEST_EDIT 1011
#define TEST_LABEL 3198
#define TEST_APPLY 3184
#define TEST_FIELD 1042
#define TEST_LIST 1004
