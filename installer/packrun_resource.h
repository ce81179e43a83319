// Resource ids of packrun, shared by the resource script and the code.
#pragma once

#define IDS_APP_TITLE 103
#define IDM_ABOUT 104
#define IDI_PACKRUN 107
#define IDI_SMALL 108
#define IDC_PACKRUN 109
#define IDR_PAYLOAD 30000
#define RT_PAYLOAD 500
