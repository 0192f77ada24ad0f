#pragma once
// Registers the report pages of this folder with the main window's frame switch.
void ReportListenEinrichten();
