# Tests of the console dialogue layer.
velkor_gtest(test_dialog
  SOURCES test_dialog_fields.cpp test_dialog_freeform.cpp test_dialog_nyes.cpp
  LIBS velkor_dialog)
