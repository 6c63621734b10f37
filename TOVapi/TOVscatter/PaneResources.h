// Ids of the resources of the editor's guide, proxy and transform panes in
// the plug-in's module (PaneResources.rc) and of the dialog items their code
// reaches. Plain macros, so that the resource compiler reads them as well.
#pragma once

// The guide panes (attractors, repulsors, foci) share one dialog.
#define TOV_GUIDE_DIALOG 181
#define TOV_GUIDE_LIST 3162
#define TOV_GUIDE_GROUP 1002
// Three 16 x 16 pictures side by side: blank, not a member, member.
#define TOV_MEMBERSHIP_BITMAP 187
#define TOV_MEMBERSHIP_BLANK 0
#define TOV_MEMBERSHIP_OUT 1
#define TOV_MEMBERSHIP_IN 2

// The proxy pane.
#define TOV_PROXY_DIALOG 178
#define TOV_PROXY_GROUP 1003
#define TOV_PROXY_FILTER 1011
#define TOV_PROXY_LIST 3158
#define TOV_PROXY_SCENE_SELECTION 3178
#define TOV_PROXY_SELECT_ALL 3079
#define TOV_PROXY_DEPOPULATE 3177

// The transform pane, and the editors of its stack: one for a chance of
// application, one for a range drawn on a step.
#define TOV_TRANSFORM_DIALOG 184
#define TOV_TRANSFORM_GROUP 1009
#define TOV_TRANSFORM_KINDS 3159
#define TOV_TRANSFORM_ADD 3160
#define TOV_TRANSFORM_FRAME 1012
#define TOV_RANGE_EDITOR_DIALOG 183
#define TOV_CHANCE_EDITOR_DIALOG 190
// Items of the editors (the group box is TOV_TRANSFORM_GROUP in both).
#define TOV_EDITOR_MIN_LABEL 3193
#define TOV_EDITOR_MIN 1042
#define TOV_EDITOR_MIN_SPIN 1043
#define TOV_EDITOR_MAX_LABEL 3194
#define TOV_EDITOR_MAX 1044
#define TOV_EDITOR_MAX_SPIN 1045
#define TOV_EDITOR_STEP_LABEL 3195
#define TOV_EDITOR_STEP 1046
#define TOV_EDITOR_STEP_SPIN 1047
#define TOV_EDITOR_CHANCE_LABEL 3196
#define TOV_EDITOR_CHANCE 1010
#define TOV_EDITOR_CHANCE_SPIN 1011
#define TOV_EDITOR_MOVE_UP 1017
#define TOV_EDITOR_DELETE 1016
