// Resource identifiers shared by tidepool.rc and the dialog's code.
#pragma once

#define IDD_SETTINGS 100
#define IDC_FOLDER 1001
#define IDC_BROWSE 1002
#define IDC_PICTURE 1003
#define IDC_PICTURE_VALUE 1004
#define IDC_FADE 1005
#define IDC_FADE_VALUE 1006
#define IDC_TRAILS 1007
#define IDC_TRAILS_VALUE 1008
#define IDC_SPEED 1009
#define IDC_SPEED_VALUE 1010
#define IDC_DEFAULTS 1011
#define IDC_PROPORTIONS 1012
#define IDC_DETAIL 1013
