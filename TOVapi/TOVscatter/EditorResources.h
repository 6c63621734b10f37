// Ids of the editor's resources in the plug-in's module (TOVscatter.rc) and
// of the dialog items its code reaches. Plain macros, so that the resource
// compiler reads them as well.
#pragma once

// The rule-set editor: its dialog, menu and banner picture, and the seed dialog.
#define TOV_RULESET_DIALOG 192
#define TOV_RULESET_MENU 186
#define TOV_BANNER_BITMAP 193
#define TOV_SEED_DIALOG 189

// Items of the editor's dialog.
#define TOV_RULESET_COMBO 1007
#define TOV_RULESET_NAME_LABEL 3197
#define TOV_RULESET_NEW 3167
#define TOV_RULESET_DELETE 3166
#define TOV_PANE_FRAME 1013
#define TOV_PROGRESS_BAR 1016
#define TOV_RULESET_POPULATE 3184
#define TOV_RULESET_EXIT 2
#define TOV_PANE_PLACEHOLDER 1014
// Menu commands that no button shares.
#define TOV_MENU_CHANGE_NAME 40005
#define TOV_MENU_PREVIEW 40006
#define TOV_MENU_SEED 40007

// Items of the seed dialog.
#define TOV_SEED_LABEL 3198
#define TOV_SEED_EDIT 1011
#define TOV_SEED_OK 1
