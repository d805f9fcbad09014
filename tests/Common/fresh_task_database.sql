DROP TABLE TaskList;
CREATE TABLE TaskList (
  Id AUTOINC,
  UpdateCounter INTEGER NOT NULL,
  Registered DATE,
  RegisteredSet INTEGER,
  TargetDate DATE,
  TargetDateSet INTEGER,
  Finished DATE,
  Subject VARCHAR(70),
  Author_Id INTEGER,
  Memo_Id INTEGER,
  Client_Id INTEGER,
  Category_Id INTEGER,
  Priority_Id INTEGER,
  Responsible_Id INTEGER,
  State_Id INTEGER, 
  PRIMARY KEY 'C_PK$Id' (Id)
);

DROP TABLE Memos;
CREATE TABLE Memos (
  Id AUTOINC,
  Text BLOB, 
  PRIMARY KEY 'C_PK$Id' (Id)
);
INSERT INTO Memos (Id, Text) values (1, NULL);

DROP TABLE Clients;
CREATE TABLE Clients (
  Id AUTOINC,
  Client VARCHAR(80) NOT NULL,
  Extension BYTE DEFAULT 1 NOT NULL, 
  PRIMARY KEY 'C_PK$Id' (Id)
);
INSERT INTO Clients (Id, Client, Extension) values (1, '-', 1);

DROP TABLE Categories;
CREATE TABLE Categories (
  Id AUTOINC,
  Category VARCHAR(40),
  Private INTEGER,
  Extension INTEGER,
  Template_Id INTEGER, 
  PRIMARY KEY 'C_PK$Id' (Id), 
  INDEX ExtensionAscIdx (Extension)
);
INSERT INTO Categories (Id, Category, Private, Extension, Template_Id) values (1, 'General', 0, 10, NULL);
INSERT INTO Categories (Id, Category, Private, Extension, Template_Id) values (2, 'Support', 0, 20, NULL);
INSERT INTO Categories (Id, Category, Private, Extension, Template_Id) values (3, 'Internal', 1, 30, NULL);

DROP TABLE Priorities;
CREATE TABLE Priorities (
  Id AUTOINC,
  Priority VARCHAR(40),
  Extension INTEGER, 
  PRIMARY KEY 'C_PK$Id' (Id), 
  INDEX ExtensionAscIdx (Extension)
);
INSERT INTO Priorities (Id, Priority, Extension) values (1, 'High', 11);
INSERT INTO Priorities (Id, Priority, Extension) values (2, 'Normal', 20);
INSERT INTO Priorities (Id, Priority, Extension) values (3, 'Low', 33);

DROP TABLE States;
CREATE TABLE States (
  Id AUTOINC,
  State VARCHAR(40),
  Extension INTEGER, 
  PRIMARY KEY 'C_PK$Id' (Id), 
  INDEX ExtensionAscIdx (Extension)
);
INSERT INTO States (Id, State, Extension) values (1, 'New', 10);
INSERT INTO States (Id, State, Extension) values (2, 'In progress', 21);
INSERT INTO States (Id, State, Extension) values (3, 'Waiting', 32);
INSERT INTO States (Id, State, Extension) values (4, 'Done', 100000);

DROP TABLE Users;
CREATE TABLE Users (
  Id AUTOINC,
  Name VARCHAR(40),
  Extension INTEGER,
  PwdKey VARCHAR(32),
  Permission VARCHAR(40),
  Setting_Id INTEGER, 
  PRIMARY KEY 'C_PK$Id' (Id)
);
INSERT INTO Users (Id, Name, Extension, PwdKey, Permission, Setting_Id) values (0, '-/-', 1, NULL, NULL, NULL);
INSERT INTO Users (Id, Name, Extension, PwdKey, Permission, Setting_Id) values (1, 'demo', 2, NULL, NULL, 1);

DROP TABLE AppInternals;
CREATE TABLE AppInternals (
  Id INTEGER,
  Data VARCHAR(200), 
  PRIMARY KEY 'C_PK$Id' (Id)
);
INSERT INTO AppInternals (Id, Data) values (101, 'V1.03.11');
INSERT INTO AppInternals (Id, Data) values (920, '210;25;10;13;13;');
INSERT INTO AppInternals (Id, Data) values (930, '0;25;115;140;');

DROP TABLE AppTexts;
CREATE TABLE AppTexts (
  Id INTEGER,
  Text VARCHAR(200), 
  PRIMARY KEY 'C_PK$Id' (Id)
);
INSERT INTO AppTexts (Id, Text) values (10101, ' New');
INSERT INTO AppTexts (Id, Text) values (10102, 'All');
INSERT INTO AppTexts (Id, Text) values (10111, 'all;open;closed');
INSERT INTO AppTexts (Id, Text) values (10121, 'Period');
INSERT INTO AppTexts (Id, Text) values (10131, ' Work List');
INSERT INTO AppTexts (Id, Text) values (10201, 'Subject');
INSERT INTO AppTexts (Id, Text) values (10202, 'Client');
INSERT INTO AppTexts (Id, Text) values (10203, 'Category');
INSERT INTO AppTexts (Id, Text) values (10204, 'Priority');
INSERT INTO AppTexts (Id, Text) values (10205, 'Responsible');
INSERT INTO AppTexts (Id, Text) values (10206, 'State');
INSERT INTO AppTexts (Id, Text) values (10207, 'Number');
INSERT INTO AppTexts (Id, Text) values (10208, 'Author');
INSERT INTO AppTexts (Id, Text) values (10209, 'Registered');
INSERT INTO AppTexts (Id, Text) values (10210, 'Target Date');
INSERT INTO AppTexts (Id, Text) values (10212, 'Finished');

