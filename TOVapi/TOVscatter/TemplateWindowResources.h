// Ids of the template pane's dialog (TemplateWindow.rc) and of the items its
// code reaches. Plain macros, so that the resource compiler reads them too.
#pragma once

#define TOV_TEMPLATE_DIALOG 191

#define TOV_TEMPLATE_LIST 1004
#define TOV_TEMPLATE_TYPE_COMBO 1005
#define TOV_TEMPLATE_TYPE_LABEL 1006
#define TOV_TEMPLATE_SELECT 1007
#define TOV_TEMPLATE_GROUP 1008
#define TOV_TEMPLATE_DISTRIBUTE 3158
#define TOV_TEMPLATE_REMOVE 3159
